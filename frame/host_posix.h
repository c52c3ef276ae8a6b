#pragma once

// What the POSIX host layer makes of the system's error numbers.
namespace tessevar::host {

// The failure code (1 to 255) for an errno from a read or a write: 101 for a full medium
// (ENOSPC, EFBIG, EDQUOT), 150 for a write-protected one (EROFS), 160 for a device fault on a
// write and 161 on a read (EIO), any other number up to 255 itself, a larger one 100 on a read
// and 101 on a write.
int failureCodeForErrno(int error, bool writing);

}  // namespace tessevar::host
