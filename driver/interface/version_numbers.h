/* Release numbers of the driver library, shared by its version resource (version.rc) and by
   the builds that carry the same values compiled in. The third file-version number is always
   0. Plain macros only: the resource compiler reads this file too. */
#ifndef ZUV_DRIVER_VERSION_NUMBERS_H
#define ZUV_DRIVER_VERSION_NUMBERS_H

#define ZUV_DRIVER_VERSION_MAJOR 1
#define ZUV_DRIVER_VERSION_MINOR 0
#define ZUV_DRIVER_VERSION_REVISION 2
#define ZUV_DRIVER_VERSION_TEXT "1.0.0.2"

#endif
