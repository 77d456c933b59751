import Wendaro.Screens

// The save dialog: see LocalPathPicker.
LocalPathPicker {
    objectName: "saveFileDialog"
}
