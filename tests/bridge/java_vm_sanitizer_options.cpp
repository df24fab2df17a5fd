// For the programs that run a Java VM in an address-sanitizer build: the VM
// owns SIGSEGV (it turns its own faults into null checks and safepoints), and
// LeakSanitizer cannot stop the VM's threads at exit, nor tell the VM's heap
// from a leak. Without the sanitizer nothing reads this.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "detect_leaks=0:handle_segv=0:allow_user_segv_handler=1";
}
