#pragma once

// What the Windows host layer makes of the system's error numbers.
namespace tessevar::host {

// The failure code (1 to 255) for a Windows error number from a read or a write: 101 for a full
// disk (39, 112), 150 write-protected (19), 152 not ready (21), 160 a write fault (29), 161 a
// read fault (30), 162 a general failure (31), any other number up to 255 itself, a larger one
// 100 on a read and 101 on a write.
int failureCodeForWindowsError(unsigned long error, bool writing);

}  // namespace tessevar::host
