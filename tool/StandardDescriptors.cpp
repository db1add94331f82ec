#include "StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tool {

namespace {

bool closedAtStart[3] = {false, false, false};

} // namespace

void GuardStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      closedAtStart[fd] = true;
      // The lowest free number: this one, as those below it are open.
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
}

bool StandardInputClosed() { return closedAtStart[STDIN_FILENO]; }
bool StandardOutputClosed() { return closedAtStart[STDOUT_FILENO]; }

} // namespace tool
