// Everything a program of this platform includes: start reading here.
//
//   types.h      integer widths, handle types, POINT and RECT
//   module.h     the module definition and resource ids a program declares
//   resources.h  the const-table form of menus, dialogs, strings, icons, version records
//   kernel.h     memory, files, profiles, modules, strings and formatting
//   gdi.h        device contexts, bitmaps, palettes, DIBs, raster operations, text, printing
//   user.h       windows, messages, painting, input, menus, dialogs, controls, clipboard
//   commdlg.h    the Open and Save As dialogs
#pragma once

#include "win16/commdlg.h"
#include "win16/gdi.h"
#include "win16/kernel.h"
#include "win16/module.h"
#include "win16/resources.h"
#include "win16/types.h"
#include "win16/user.h"
