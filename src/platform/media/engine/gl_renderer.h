#pragma once

// Whether OpenGL here would be drawn by the CPU (Mesa's llvmpipe, as under
// Xvfb, in containers and on machines without a GPU driver), told without
// making an OpenGL context: a context loads the whole GL driver into the
// program for good (tens of MiB of it, LLVM's code generator included), which
// the X11 output then never uses. A machine with a GPU has a render node of
// its driver (or NVIDIA's control device). Asked once; the answer is kept.
bool openGlIsSoftware();
