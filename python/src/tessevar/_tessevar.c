/* The normaliser for Python: the library's C entry points behind Python's own types. Lines and
   texts are bytes; a str is taken as its UTF-8 bytes with surrogateescape, so that any bytes
   decoded that way come back as they were, and the result is decoded the same way. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdint.h>

#include "frame/program.h"
#include "normalize/tessevar.h"

/* The bytes of a str or of a bytes-like object, for as long as the call needs them. */
typedef struct {
  const char* data;
  Py_ssize_t length;
  int is_text;     /* the argument was a str: the result is one too */
  PyObject* bytes; /* the encoded str, when its UTF-8 was not at hand */
  Py_buffer view;  /* the buffer of a bytes-like object; view.obj is NULL when unused */
} Input;

/* Fills `input` from `object`; a TypeError that names `function` for anything else. */
static int input_from(PyObject* object, const char* function, int text_allowed, Input* input) {
  input->is_text = 0;
  input->bytes = NULL;
  input->view.obj = NULL;
  if (PyBytes_CheckExact(object)) {
    input->data = PyBytes_AS_STRING(object);
    input->length = PyBytes_GET_SIZE(object);
    return 0;
  }
  if (PyUnicode_Check(object)) {
    if (!text_allowed) {
      PyErr_Format(PyExc_TypeError, "%s() argument must be a bytes-like object, not 'str'",
                   function);
      return -1;
    }
    input->is_text = 1;
    /* The UTF-8 that a str holds or can give without surrogates; only a str that carries
       undecodable bytes as surrogates needs an encoding of its own. */
    input->data = PyUnicode_AsUTF8AndSize(object, &input->length);
    if (input->data != NULL) {
      return 0;
    }
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) {
      return -1;
    }
    PyErr_Clear();
    input->bytes = PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape");
    if (input->bytes == NULL) {
      return -1;
    }
    input->data = PyBytes_AS_STRING(input->bytes);
    input->length = PyBytes_GET_SIZE(input->bytes);
    return 0;
  }
  if (!PyObject_CheckBuffer(object)) {
    PyErr_Format(PyExc_TypeError, "%s() argument must be %sa bytes-like object, not '%.200s'",
                 function, text_allowed ? "str or " : "", Py_TYPE(object)->tp_name);
    return -1;
  }
  if (PyObject_GetBuffer(object, &input->view, PyBUF_SIMPLE) != 0) {
    input->view.obj = NULL;
    return -1;
  }
  input->data = input->view.buf;
  input->length = input->view.len;
  return 0;
}

static void input_release(Input* input) {
  Py_CLEAR(input->bytes);
  if (input->view.obj != NULL) {
    PyBuffer_Release(&input->view);
  }
}

/* The result of the same kind as the argument was. */
static PyObject* output_as(const Input* input, const char* data, Py_ssize_t length) {
  if (input->is_text) {
    return PyUnicode_DecodeUTF8(data, length, "surrogateescape");
  }
  return PyBytes_FromStringAndSize(data, length);
}

/* Texts at least this long are normalised with the interpreter's lock released: below it,
   taking the lock back costs more than another thread gains. */
#define RELEASE_THRESHOLD 65536

PyDoc_STRVAR(normalize_doc,
             "normalize(line, /)\n--\n\n"
             "The line turned from leetspeak into plain lower-case text.\n\n"
             "A str gives a str and a bytes-like object gives bytes. A str is taken as its\n"
             "UTF-8 bytes (surrogateescape). As in the program, the line's first 255 bytes\n"
             "are used and the rest is dropped, and a result longer than 255 bytes is cut\n"
             "there. Every byte is a character of the line: CR and LF do not end it.");

static PyObject* normalize(PyObject* module, PyObject* line) {
  (void)module;
  char out[TESSEVAR_MAX_LINE];
  /* The common case first, without the general path's bookkeeping. */
  if (PyBytes_CheckExact(line)) {
    const size_t length =
        tessevar_normalize_line(PyBytes_AS_STRING(line), (size_t)PyBytes_GET_SIZE(line), out);
    return PyBytes_FromStringAndSize(out, (Py_ssize_t)length);
  }
  Input input;
  if (input_from(line, "normalize", 1, &input) != 0) {
    return NULL;
  }
  const size_t length = tessevar_normalize_line(input.data, (size_t)input.length, out);
  PyObject* result = output_as(&input, out, (Py_ssize_t)length);
  input_release(&input);
  return result;
}

/* Room for the output of `length` bytes through the text entry and then its finish, or -1
   (with MemoryError set) when that is more than a bytes object can hold. */
static Py_ssize_t text_room(Py_ssize_t length) {
  const size_t finish_room = TESSEVAR_MAX_LINE + 2;
  if ((size_t)length > ((size_t)PY_SSIZE_T_MAX - TESSEVAR_TEXT_OUT_MAX(0) - finish_room) / 3) {
    PyErr_NoMemory();
    return -1;
  }
  const size_t room = TESSEVAR_TEXT_OUT_MAX(length) + finish_room;
  return (Py_ssize_t)room;
}

PyDoc_STRVAR(normalize_text_doc,
             "normalize_text(text, /)\n--\n\n"
             "The whole text normalised, line by line, as the program writes it but without\n"
             "the banner and the empty line after it: every line followed by CR LF.\n\n"
             "A line ends at CR or CR LF; a lone LF is a character of the line; the first\n"
             "0x1A ends the text; a last line without a line end is a line. Lines hold their\n"
             "first 255 bytes. A str gives a str and a bytes-like object gives bytes. Other\n"
             "threads run while it works.");

static PyObject* normalize_text(PyObject* module, PyObject* text) {
  (void)module;
  Input input;
  if (input_from(text, "normalize_text", 1, &input) != 0) {
    return NULL;
  }
  PyObject* result = NULL;
  const Py_ssize_t room = text_room(input.length);
  if (room >= 0) {
    result = PyBytes_FromStringAndSize(NULL, room);
  }
  if (result == NULL) {
    input_release(&input);
    return NULL;
  }
  char* out = PyBytes_AS_STRING(result);
  size_t written;
  tessevar_text state;
  tessevar_text_begin(&state);
  if (input.length >= RELEASE_THRESHOLD) {
    PyThreadState* saved = PyEval_SaveThread();
    written = tessevar_normalize_text(&state, input.data, (size_t)input.length, out);
    written += tessevar_text_finish(&state, out + written);
    PyEval_RestoreThread(saved);
  } else {
    written = tessevar_normalize_text(&state, input.data, (size_t)input.length, out);
    written += tessevar_text_finish(&state, out + written);
  }
  if (input.is_text) {
    PyObject* decoded = PyUnicode_DecodeUTF8(out, (Py_ssize_t)written, "surrogateescape");
    Py_DECREF(result);
    result = decoded;
  } else if (_PyBytes_Resize(&result, (Py_ssize_t)written) != 0) {
    result = NULL;
  }
  input_release(&input);
  return result;
}

/* One text normalised in pieces. */
typedef struct {
  PyObject ob_base;
  tessevar_text state;
  char finished; /* finish() was called */
  char ended;    /* the state's end as the last call left it, readable while a call works */
  char busy;     /* a call is working on the state with the interpreter's lock released */
} Normalizer;

static int normalizer_init(Normalizer* self, PyObject* args, PyObject* kwargs) {
  static char* keywords[] = {NULL};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, ":Normalizer", keywords)) {
    return -1;
  }
  if (self->busy) {
    PyErr_SetString(PyExc_RuntimeError, "Normalizer is in use by another thread");
    return -1;
  }
  tessevar_text_begin(&self->state);
  self->finished = 0;
  self->ended = 0;
  return 0;
}

/* Claims the state for one call, which another thread may not share. */
static int normalizer_claim(Normalizer* self, const char* method) {
  if (self->busy) {
    PyErr_SetString(PyExc_RuntimeError, "Normalizer is in use by another thread");
    return -1;
  }
  if (self->finished) {
    PyErr_Format(PyExc_ValueError, "%s() after finish()", method);
    return -1;
  }
  self->busy = 1;
  return 0;
}

PyDoc_STRVAR(feed_doc,
             "feed(chunk, /)\n--\n\n"
             "The lines that the next bytes of the text end, normalised, each followed by\n"
             "CR LF. The unfinished line waits for the next chunk or for finish(). Bytes\n"
             "after the first 0x1A are ignored.");

static PyObject* normalizer_feed(Normalizer* self, PyObject* chunk) {
  Input input;
  if (input_from(chunk, "feed", 0, &input) != 0) {
    return NULL;
  }
  PyObject* result = NULL;
  const Py_ssize_t room = text_room(input.length);
  if (room >= 0 && normalizer_claim(self, "feed") == 0) {
    result = PyBytes_FromStringAndSize(NULL, room);
    if (result != NULL) {
      char* out = PyBytes_AS_STRING(result);
      size_t written;
      if (input.length >= RELEASE_THRESHOLD) {
        PyThreadState* saved = PyEval_SaveThread();
        written = tessevar_normalize_text(&self->state, input.data, (size_t)input.length, out);
        PyEval_RestoreThread(saved);
      } else {
        written = tessevar_normalize_text(&self->state, input.data, (size_t)input.length, out);
      }
      if (_PyBytes_Resize(&result, (Py_ssize_t)written) != 0) {
        result = NULL;
      }
    }
    self->ended = (char)tessevar_text_ended(&self->state);
    self->busy = 0;
  }
  input_release(&input);
  return result;
}

PyDoc_STRVAR(finish_doc,
             "finish()\n--\n\n"
             "Ends the text: the last line, when it had no line end, normalised and followed\n"
             "by CR LF, or b'' when there is none. feed() may not be called after it; a\n"
             "second finish() gives b''.");

static PyObject* normalizer_finish(Normalizer* self, PyObject* unused) {
  (void)unused;
  if (self->finished) {
    return PyBytes_FromStringAndSize(NULL, 0);
  }
  if (normalizer_claim(self, "finish") != 0) {
    return NULL;
  }
  char out[TESSEVAR_MAX_LINE + 2];
  const size_t written = tessevar_text_finish(&self->state, out);
  self->finished = 1;
  self->ended = 1;
  self->busy = 0;
  return PyBytes_FromStringAndSize(out, (Py_ssize_t)written);
}

static PyObject* normalizer_ended(Normalizer* self, void* closure) {
  (void)closure;
  return PyBool_FromLong(self->ended);
}

static PyMethodDef normalizer_methods[] = {
    {"feed", (PyCFunction)normalizer_feed, METH_O, feed_doc},
    {"finish", (PyCFunction)normalizer_finish, METH_NOARGS, finish_doc},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef normalizer_getset[] = {
    {"ended", (getter)normalizer_ended, NULL,
     "True once the text has met its 0x1A or finish() was called: the rest is ignored.", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

PyDoc_STRVAR(normalizer_doc,
             "Normalizer()\n--\n\n"
             "One text normalised in pieces, in constant memory: feed() it the text's bytes in\n"
             "chunks of any size, then call finish(). The outputs joined are normalize_text()\n"
             "of the chunks joined.");

static PyType_Slot normalizer_slots[] = {
    {Py_tp_doc, (void*)normalizer_doc},    {Py_tp_methods, normalizer_methods},
    {Py_tp_getset, normalizer_getset},     {Py_tp_init, (void*)normalizer_init},
    {Py_tp_new, (void*)PyType_GenericNew}, {0, NULL},
};

static PyType_Spec normalizer_shape = {
    .name = "tessevar.Normalizer",
    .basicsize = sizeof(Normalizer),
    .flags = Py_TPFLAGS_DEFAULT,
    .slots = normalizer_slots,
};

PyDoc_STRVAR(run_program_doc,
             "run_program()\n--\n\n"
             "Runs the program itself on this process's standard input and output and ends\n"
             "the process with its exit status. It does not return.");

static PyObject* run_program(PyObject* module, PyObject* unused) {
  (void)module;
  (void)unused;
  tessevar_run_program();
}

static PyMethodDef module_methods[] = {
    {"normalize", normalize, METH_O, normalize_doc},
    {"normalize_text", normalize_text, METH_O, normalize_text_doc},
    {"run_program", run_program, METH_NOARGS, run_program_doc},
    {NULL, NULL, 0, NULL},
};

static int module_exec(PyObject* module) {
  PyObject* normalizer_type = PyType_FromSpec(&normalizer_shape);
  if (normalizer_type == NULL || PyModule_AddObject(module, "Normalizer", normalizer_type) != 0) {
    Py_XDECREF(normalizer_type);
    return -1;
  }
  size_t opening_length;
  const char* opening = tessevar_program_opening(&opening_length);
  PyObject* banner = PyBytes_FromStringAndSize(opening, (Py_ssize_t)opening_length);
  if (banner == NULL || PyModule_AddObject(module, "BANNER", banner) != 0) {
    Py_XDECREF(banner);
    return -1;
  }
  if (PyModule_AddIntConstant(module, "MAX_LINE", TESSEVAR_MAX_LINE) != 0 ||
      PyModule_AddStringConstant(module, "__version__", TESSEVAR_VERSION) != 0) {
    return -1;
  }
  return 0;
}

static PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, module_exec},
    {0, NULL},
};

static struct PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    .m_name = "tessevar._tessevar",
    .m_doc = "The normaliser's C entry points for Python.",
    .m_size = 0,
    .m_methods = module_methods,
    .m_slots = module_slots,
};

PyMODINIT_FUNC PyInit__tessevar(void) {
  return PyModuleDef_Init(&module_definition);
}
