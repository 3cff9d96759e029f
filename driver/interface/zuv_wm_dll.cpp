// Zuv_WM_DLL, the driver library: Class_ComSetting, Class_IO and the procedures behind them,
// all linked in whole from zuv_driver_interface. On Windows the COM layer adds the server
// entry points to this target; the classes themselves need no code of their own here.
