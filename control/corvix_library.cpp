// The Corvix component library: the control core (zuv_control) is linked in whole. On Windows
// the COM layer adds its server entry points to this target.
