// ftindex: the interactive console over the full-text index in the working directory.
#include <csignal>
#include <cstdio>
#include <new>

#include "common/fatal.h"
#include "io/fault.h"
#include "io/mappedfile.h"
#include "shell/console.h"
#include "shell/database.h"

int main() {
  // A write past a file-size limit then fails with EFBIG and takes the path of every failed write.
  std::signal(SIGXFSZ, SIG_IGN);
  ftindex::io::handleMappingFaults("ftindex", 255);
  ftindex::Database db;
  ftindex::io::fault::armFromEnvironment();  // a no-op unless built for fault injection
  try {
    ftindex::setparms(db, "");
    ftindex::dbopen(db, "");
    ftindex::runConsole(db, stdin);
    ftindex::dbclose(db);
    return 0;
  } catch (const ftindex::Fatal& fatal) {
    std::FILE* stream = fatal.toErrorStream ? stderr : stdout;
    std::fwrite(fatal.message.data(), 1, fatal.message.size(), stream);
    return fatal.status;
  } catch (const std::bad_alloc&) {
    std::printf("cannot alloc. %s\n", "memory");
    return -1;
  }
}
