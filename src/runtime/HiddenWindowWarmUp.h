#pragma once

class QWidget;

// Makes a hidden browser window ready to be shown at once. Once the first browser view in
// `window` has loaded its page, the window is laid out at its own size and the view's scene
// graph set up and drawn, all off the screen, so that a later show costs no layout and no
// surface creation on the main thread. Does nothing once the window has been shown.
// Main thread.
void PrepareHiddenWindowForShowing(QWidget *window);
