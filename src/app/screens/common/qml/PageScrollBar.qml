import QtQuick
import QtQuick.Controls

// The scroll bar of a page whose content may run on under its bottom button: shown for as
// long as the page holds more than it shows, so that a last line hidden behind the button is
// seen to be there, and ending above the button.
ScrollBar {
    // How much of the page's foot the bottom bar covers.
    property real coveredHeight: 0
    // Not while the page has no size yet: the style would show it for a moment as it goes.
    policy: size > 0 && size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    bottomPadding: coveredHeight + padding
}
