"""python -m tessevar: the program itself, on this process's standard input and output.

The filter runs inside the interpreter through the extension, so its output, its failure
reports and its exit status are the program's own; operands are ignored, as the program
ignores them.
"""

from tessevar._tessevar import run_program

run_program()
