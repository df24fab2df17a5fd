// The shared module's own translation unit. All of the module's code comes from
// kwm_host, linked whole so that nothing the browser reaches only through the
// exported entry points is dropped; CMake wants at least one source per library.
