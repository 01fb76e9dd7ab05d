#pragma once

class QKeyEvent;

// Whether a key press repeats a key held down. Qt marks a repeat only when
// it finds the display's release and the next press queued together; under
// X11 it mostly does not, and the repeat then comes as a fresh press at the
// very time of the release before it. Both count as repeats here; a press
// at the time of a release that ended a press at that same time (keys sent
// as events, which all carry one time stamp) does not.
bool IsKeyRepeat(const QKeyEvent *press);

// Starts watching key releases for IsKeyRepeat (once, whoever asks first).
void WatchKeyReleases();
