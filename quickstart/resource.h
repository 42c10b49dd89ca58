// The resource ids of TORMELIX.  The framework's standard ids (ID_FILE_NEW, ...) come
// from <win16/framework.h>.
#pragma once

#define IDR_MAINFRAME 2
#define IDD_ABOUTBOX 100
