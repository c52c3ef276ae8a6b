#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/parallel/plan.h"

// The system layer of tessevar-parallel: every call to the operating system that the tool and
// its ssh helper make goes through here, so that the rest is plain procedures over plain data.
// Failures come back as the system's error numbers (errno values), 0 meaning none.
namespace tessevar::parallel::sys {

// The system's reason for an error number, as the C library words it.
std::string reason(int error);

// Writes `text` to standard error whole; a failure there has nowhere to be told.
void tellError(const std::string& text);

// The error number of a folder where a file was expected.
extern const int kIsDirectory;

// Descriptors of the standard streams.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

// What a descriptor refers to.
struct FileFacts {
  bool regular;
  bool directory;
  std::uint64_t size;    // regular files only
  std::uint64_t offset;  // where the descriptor's offset stands, regular files only
};

// True when `fd` is a terminal.
bool isTerminal(int fd);

// Becomes `program` with `input` as its standard input; returns only on failure, with errno.
int becomeProgram(const char* program, int input);

// Opens `path` for reading, close-on-exec; the descriptor, or -errno.
int openForReading(const char* path);
int describe(int fd, FileFacts& facts);

// One read of a regular file at an offset, for planParts: `input` points to the descriptor.
long readAt(void* input, std::uint64_t offset, unsigned char* into, std::size_t size);

// Copies `from` into `into` until the end of `from` or its first end mark, which is not
// copied. `readFailed` says on which side the error returned happened.
int spool(int from, int into, bool& readFailed);

// A folder of the tool's own, in TMPDIR or /tmp, and its removal with all it holds.
int makeWorkFolder(std::string& path);
void removeWorkFolder(const std::string& path);

// A file with no name in `folder`, for reading and writing; the descriptor, or -errno.
int unnamedFile(const std::string& folder);
// A file in memory, for reading and writing; the descriptor, or -errno.
int memoryFile();
void closeFile(int fd);

// The whole of a regular file, mapped for reading; nullptr when it cannot be.
const unsigned char* mapWhole(int fd, std::uint64_t size);
// `count` bytes of memory that the processes this one starts share with it, all zero.
unsigned char* sharedBytes(std::size_t count);

// Writes everything in `from` after `offset` to standard output. `readFailed` says on which
// side the error returned happened.
int appendToOutput(int from, std::uint64_t offset, bool& readFailed);

// How a process ended.
struct Exit {
  bool signalled;  // killed by a signal, whose number is `code`
  int code;        // its exit status otherwise
};

// Starts a filter on one part of `input` (mapped): the process copies the part into a file in
// memory, up to its first end mark, then becomes `program` with that file on standard input
// and `output` on standard output. A part that holds an end mark sets `*endMark` to 1.
// The process id, or -errno.
int startLocalPart(const char* program, const unsigned char* input, Part part, int output,
                   unsigned char* endMark);

// Starts `argv` with the given standard streams (-1 leaves one as it is). The process id, or
// -errno. A program that cannot be started ends its process with status 127 and a message.
int startProgram(const std::vector<std::string>& argv, int input, int output, int error);

// Runs `body(context)` in a new process, which then ends with status 0. The process id, or
// -errno.
int startChild(void (*body)(void*), void* context);

// The process `pid` waited for, or any child that has ended (pid -1, without waiting).
bool waitFor(int pid, Exit& exit);
bool reapAny(int& pid, Exit& exit);
void sendSignal(int pid, int signal);
inline constexpr int kInterruptSignal = 2;
inline constexpr int kTerminateSignal = 15;
inline constexpr int kKillSignal = 9;

// Catches the interrupt key, hangup and termination, and the end of child processes, so that
// waitForEvent wakes for each. A closed output becomes an error of the write, not a signal.
void watchSignals();
// Waits until a signal came or `extra` (when not -1) can be read; true when `extra` can.
bool waitForEvent(int extra, int timeoutMilliseconds = -1);
bool stopRequested();
// Wakes waitForEvent, from another thread.
void wake();

// Small files in the work folder, which the tool and its ssh helpers share.
bool writeWhole(const std::string& path, const std::string& text, bool append = false);
bool readWhole(const std::string& path, std::string& text);
bool exists(const std::string& path);
int createFifo(const std::string& path);      // opened for reading and writing; fd or -errno
int openForWriting(const std::string& path);  // created or truncated; fd or -errno
// Everything that can be read now from a descriptor that does not block.
std::string readAvailable(int fd);

// Copies `[part.from, part.to)` of `input` into `output` up to the first end mark; `endMark`
// says whether it stopped at one. A closed output ends the copy without an error.
int feedPart(int input, Part part, int output, bool& endMark);

// A pipe, close-on-exec at both ends.
int makePipe(int ends[2]);

// The environment variable `name`, or an empty string.
std::string environment(const char* name);
void setEnvironment(const char* name, const std::string& value);
void unsetEnvironment(const char* name);

// The folder of the running program, from the system's record of it.
std::string programFolder();
int processId();
int processors();

[[noreturn]] void endProcess(int status);

}  // namespace tessevar::parallel::sys
