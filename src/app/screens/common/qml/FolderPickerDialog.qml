import Wendaro.Screens

// The folder dialog: see LocalPathPicker.
LocalPathPicker {
    objectName: "folderPicker"
}
