/*
 * Hands the process to runFilter, which ends it with the exit status.
 */
#include "frame/driver.h"

int main() {
  tessevar::runFilter();
}
