#pragma once

// What screen readers are told of windows and images: a window is announced
// as a window (a frame) with its caption, an image in the role its owner
// gives it, named by what it shows. Installed once by
// TApplication::Initialize; a program that makes its own QApplication calls
// it itself.
void InstallAccessibleControls();
