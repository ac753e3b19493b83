// A program outside the tree that links the installed library.
#include <cstdio>

#include "ymos.h"

extern "C" int seamcraft_c_check(void);

int main() {
  Yerr_ErrorReport* r = yerr_CreateErrorReport(u"consumer", 1, 2, nullptr, u"%d", 42, nullptr);
  bool ok = r && r->message && r->message[0] == u'4' && r->message[1] == u'2';
  yerr_DeleteErrorReport(r);
  ok = ok && seamcraft_c_check();
  std::printf(ok ? "consumer ok\n" : "consumer failed\n");
  return ok ? 0 : 1;
}
