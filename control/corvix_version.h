#pragma once
// Version numbers of the Corvix component: compiled in and written into its version resource.
#define CORVIX_VERSION_MAJOR 1
#define CORVIX_VERSION_MINOR 0
#define CORVIX_VERSION_BUILD 0
#define CORVIX_VERSION_REVISION 0
#define CORVIX_VERSION_TEXT "1.0.0.0"
