// GL/gl.h - MinGW's OpenGL header wants <windows.h> first; it comes with the layer's form of the
// system's names (plat/win32/gui/system_names.h), so that the common library's message box
// constants and the layer's cursor numbers keep their form in every file.
#pragma once

#include "plat/win32/gui/system_names.h"

#include_next <GL/gl.h>
