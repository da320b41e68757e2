#include "files/TemporaryFiles.h"

#include <atomic>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "piecewise/kit/AtomicFile.h"

namespace piecewise::kit {

namespace {

constexpr int kSlots = 32;
constexpr size_t kEntryBytes = 4096;

enum Kind : char { kFile = 'f', kPrefix = 'p' };

// Each slot is a sequence lock: its version is odd while the owner writes the entry, and the
// handler, which may run at any moment on any thread, reads an entry only when the version is
// even and the same before and after its copy. No lock, no allocation: the handler cannot wait.
// The entry's bytes are atomics too (release stores, acquire loads): a reader that sees any byte
// of a newer write then sees the odd version after it, with no fence.
struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<unsigned> version{0};
    // kind, then the path (kFile) or the folder, a NUL and the prefix (kPrefix), NUL-ended.
    std::atomic<char> entry[kEntryBytes];
};

void StoreText(Slot& slot, size_t at, const char* text, size_t bytes)
{
    for (size_t k = 0; k < bytes; ++k) {
        slot.entry[at + k].store(text[k], std::memory_order_release);
    }
}

Slot slots[kSlots];

int Claim(char kind, const std::string& first, const std::string* second)
{
    const size_t bytes = 1 + first.size() + 1 + (second != nullptr ? second->size() + 1 : 0);
    if (bytes > kEntryBytes) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!slots[i].claimed.compare_exchange_strong(expected, true)) {
            continue;
        }
        Slot& slot = slots[i];
        slot.version.fetch_add(1, std::memory_order_acq_rel); // odd: being written
        StoreText(slot, 0, &kind, 1);
        StoreText(slot, 1, first.c_str(), first.size() + 1);
        if (second != nullptr) {
            StoreText(slot, 2 + first.size(), second->c_str(), second->size() + 1);
        }
        slot.version.fetch_add(1, std::memory_order_release); // even: ready
        return i;
    }
    return -1;
}

// A copy of the slot's entry, or false when it is empty or being changed.
bool Snapshot(Slot& slot, char (&copy)[kEntryBytes])
{
    const unsigned before = slot.version.load(std::memory_order_acquire);
    if ((before & 1u) != 0 || !slot.claimed.load(std::memory_order_acquire)) {
        return false;
    }
    for (size_t k = 0; k < kEntryBytes; ++k) {
        copy[k] = slot.entry[k].load(std::memory_order_acquire);
    }
    return slot.version.load(std::memory_order_acquire) == before && slot.claimed.load(std::memory_order_acquire);
}

// getdents64 and unlinkat only: opendir and readdir may allocate.
void RemovePrefixed(const char* folder, const char* prefix)
{
    const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return;
    }
    const size_t length = std::strlen(prefix);
    alignas(8) char buffer[4096];
    for (ssize_t got; (got = getdents64(directory, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (std::strncmp(entry->d_name, prefix, length) == 0) {
                unlinkat(directory, entry->d_name, 0);
            }
            at += entry->d_reclen;
        }
    }
    close(directory);
}

} // namespace

int RememberTemporary(const std::string& path)
{
    return Claim(kFile, path, nullptr);
}

int RememberTemporaryPrefix(const std::string& folder, const std::string& prefix)
{
    return prefix.empty() ? -1 : Claim(kPrefix, folder, &prefix);
}

void ForgetTemporary(int slot)
{
    if (slot >= 0 && slot < kSlots) {
        slots[slot].version.fetch_add(2, std::memory_order_acq_rel); // a copy taken before now is stale
        slots[slot].claimed.store(false, std::memory_order_release);
    }
}

void RemoveLiveTemporaryFiles() noexcept
{
    char copy[kEntryBytes];
    for (Slot& slot : slots) {
        if (!Snapshot(slot, copy)) {
            continue;
        }
        copy[kEntryBytes - 1] = '\0';
        if (copy[0] == kFile) {
            unlink(copy + 1);
        } else if (copy[0] == kPrefix) {
            const char* folder = copy + 1;
            RemovePrefixed(folder, folder + std::strlen(folder) + 1);
        }
    }
}

} // namespace piecewise::kit
