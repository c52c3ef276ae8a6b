/* The whole filter for other languages' extensions that run it inside their own process, such
   as the Python package's command. */
#ifndef TESSEVAR_PROGRAM_H
#define TESSEVAR_PROGRAM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the program on the process's standard input and output, exactly as the built program
   runs, and ends the process with the program's exit status. It never returns: call it only
   when nothing else in the process has output still to write. */
#if defined(__cplusplus)
[[noreturn]]
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Noreturn
#endif
void tessevar_run_program(void);

/* The bytes that open every run's output, the banner line and the empty line after it; their
   count is stored in `length`. */
const char* tessevar_program_opening(size_t* length);

#ifdef __cplusplus
}
#endif

#endif
