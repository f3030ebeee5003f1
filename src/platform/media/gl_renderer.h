#pragma once

// Whether OpenGL on this display is drawn by the CPU (Mesa's llvmpipe,
// softpipe or swrast, as under Xvfb or on a machine without a GPU driver), or
// cannot be had at all. Asked once; the answer is kept.
bool openGlIsSoftware();
