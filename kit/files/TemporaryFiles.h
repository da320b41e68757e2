// The kit's live temporary files, in a fixed table that a signal handler may walk. The kit
// installs no handler: a program that wants its temporaries gone on SIGINT, SIGTERM or SIGHUP
// calls RemoveLiveTemporaryFiles (AtomicFile.h) from its own.
#ifndef PIECEWISE_KIT_TEMPORARYFILES_H
#define PIECEWISE_KIT_TEMPORARYFILES_H

#include <string>

namespace piecewise::kit {

// Puts path in the table and returns its slot, or -1 when the table is full or the path too
// long (the file is then only removed by its owner). Remember a name before the file is made,
// so that no moment has a file the table does not know.
int RememberTemporary(const std::string& path);
// Every name in folder that begins with prefix: the files a driver makes beside a temporary
// file, under names the kit learns only once they exist.
int RememberTemporaryPrefix(const std::string& folder, const std::string& prefix);
// Takes the slot out of the table; -1 is accepted.
void ForgetTemporary(int slot);

} // namespace piecewise::kit

#endif
