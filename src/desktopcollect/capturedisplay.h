#pragma once
// The X connections of the screen capture, opened on $DISPLAY.

typedef struct _XDisplay Display;

// Opens $DISPLAY for `user` (named in the log). A busy X server has been seen to refuse a new
// client for a moment, so a refused open is tried again every 100 ms for up to 5 s, and the log
// says so; null when it still fails then, or at once without a $DISPLAY. Blocks the calling thread
// while it retries.
Display *openCaptureDisplay(const char *user);
