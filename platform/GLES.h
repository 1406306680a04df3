#pragma once

// The OpenGL ES 2 API with its extensions, as the engine calls it. Only the
// engine's GL code and the platform include this; Qt's own GL headers are kept
// out of those translation units.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Enumerants of ES 3 that this machine's drivers need for some ES 2 work.
#ifndef GL_HALF_FLOAT
#define GL_HALF_FLOAT 0x140B
#endif
#ifndef GL_R16_EXT
#define GL_R16_EXT 0x822A
#endif
#ifndef GL_RGBA16_EXT
#define GL_RGBA16_EXT 0x805B
#endif
