#pragma once

// What screen readers are told of windows, images and the page panel: a
// window is announced as a window (a frame) with its caption, an image in
// the role its owner gives it, named by what it shows, the panel as a
// read-only text whose table cells are lines of their own
// (platform/panel/PanelAccessible.h). Installed once by
// TApplication::Initialize; a program that makes its own QApplication calls
// it itself.
void InstallAccessibleControls();
