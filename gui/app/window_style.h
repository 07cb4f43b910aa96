// The look of the program: one compact face for all its windows, and Qt's own style (Fusion where
// nothing else is chosen) with a few changes of ours, set once for the whole application.
#pragma once

// Sets the face and the style for the application; a second call changes nothing.
//  - The face: DejaVu Sans Condensed at 12 pixels (or the nearest the system has), as the main
//    window was laid out for: every caption, the eleven tabs included, fits 768 x 479 whole.
//    Glyphs are hinted fully: crisp on whole pixels at this small size.
//  - A drop-down list that takes no typed text is drawn as a white field with its arrow button,
//    as one that does is, not as a push button.
//  - Nothing the window shows at start makes Qt load its image-format plugins (with the JPEG
//    library behind one of them), which cost about a tenth of the start-up: the frame of a
//    group box is drawn from the same picture Qt uses, read as the PNG it is, and the arrow
//    picture of the menu bar's overflow button is read only when that button is first drawn.
//  - The frames of tab panes and group boxes are drawn in bands of 64 rows, to the same pixels:
//    Qt would hand each tall line or fill of them to its thread pool and wait for it.
void useWindowLook();
