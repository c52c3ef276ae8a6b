# The vector passes: normalize/fast/kernels-inl.h built once for each width, each file with the
# instructions of its width alone, so that Highway's static target is that width. The rest of
# the program is built for the baseline of the system and runs everywhere; the dispatch calls a
# width only where the processor has it. Highway is used as headers alone: its library, which
# would choose a target at run time, needs the C++ runtime library.
if(NOT TESSEVAR_VECTOR)
  return()
endif()

# The headers are the same for every processor, so a cross build uses the build machine's. They
# are reached through a folder of their own, which holds nothing else of the build machine's.
find_path(TESSEVAR_HWY_INCLUDE_DIR hwy/highway.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT TESSEVAR_HWY_INCLUDE_DIR)
  message(FATAL_ERROR "The Highway headers (hwy/highway.h) are missing: install the Debian "
    "package libhwy-dev (apt-get install libhwy-dev), or configure with -DTESSEVAR_VECTOR=OFF "
    "for the plain stages alone.")
endif()

# The flags of each width: Highway's static target for them is the one named, and its AVX2
# target needs every flag that hwy/detect_targets.h lists for it. The dispatch asks the
# processor for the same instructions.
# POPCNT as well, which Highway's packing of bytes counts with; without it the compiler calls a
# function of its support library, which the program would then load.
set(TESSEVAR_FLAGS_128_X86 -mssse3 -mpopcnt)
set(TESSEVAR_FLAGS_AVX2 -mssse3 -msse4.1 -msse4.2 -mpclmul -maes -mavx -mavx2 -mbmi -mbmi2 -mfma
  -mf16c -mpopcnt)
set(TESSEVAR_FLAGS_AVX512 ${TESSEVAR_FLAGS_AVX2} -mavx512f -mavx512bw -mavx512dq -mavx512vl)
# Highway's AVX3_DL target: AVX-512 with the byte permutes of VBMI, the byte compress of VBMI2,
# and the rest that Highway's attributes for the target name. Highway 1.0.3 makes it the static
# target only where the VEX form of VNNI (AVX-VNNI, which Ice Lake and Zen 4 lack) is on as well,
# though none of its operations that these passes use needs it; so the target is named here
# instead (and asked for, as Highway leaves it out of its targets unless asked), and the flags
# are the others alone. .ci/run checks that the programs hold no VNNI instruction, so that the
# dispatch need not ask for it.
set(TESSEVAR_FLAGS_AVX512_VBMI2 ${TESSEVAR_FLAGS_AVX512} -mavx512vbmi -mavx512vbmi2
  -mavx512bitalg -mavx512vpopcntdq -mvpclmulqdq -mvaes -DHWY_BASELINE_TARGETS=HWY_AVX3_DL
  -DHWY_WANT_AVX3_DL)
# g++ 12 builds each register of equal bytes in the AVX2 passes from a general register
# (mov, vmovd, vpbroadcastb), and with more such constants in the loops than there are
# registers to hold them it builds most of them again in every round; read from memory they
# cost one load, or none as an operand. The option, which g++'s manual lists for fine control of
# the code it makes, says so for the files of AVX2 and AVX-512 alone, which are therefore left
# out of the link-time optimisation: there the option would reach the code of every other file
# too, and it makes the phrase table slower. The files' passes are only called through their
# tables of entry points, so nothing is lost. clang has no such option.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(TESSEVAR_CONSTANTS_FROM_MEMORY -mtune-ctrl=^inter_unit_moves_to_vec -fno-lto)
  list(APPEND TESSEVAR_FLAGS_AVX2 ${TESSEVAR_CONSTANTS_FROM_MEMORY})
  list(APPEND TESSEVAR_FLAGS_AVX512 ${TESSEVAR_CONSTANTS_FROM_MEMORY})
  list(APPEND TESSEVAR_FLAGS_AVX512_VBMI2 ${TESSEVAR_CONSTANTS_FROM_MEMORY})
endif()
# Highway 1.0.3's NEON target needs the crypto extension to be on in g++; no code here uses it.
set(TESSEVAR_FLAGS_128_ARM -march=armv8-a+crypto)

function(tessevar_width name)
  string(TOLOWER "${name}" file)
  set(source normalize/fast/width_${file}.cpp)
  target_sources(tessevar_normalize PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${ARGN}")
  target_compile_definitions(tessevar_normalize PRIVATE TESSEVAR_WIDTH_${name})
endfunction()

# Emscripten's toolchain names the processor x86, so WebAssembly is told apart first. Its one
# width is the 128-bit one, built from its own file, which adds faster forms of three of
# Highway's operations there (normalize/fast/wasm_operations.h).
if(EMSCRIPTEN)
  set(source normalize/fast/width_wasm.cpp)
  target_sources(tessevar_normalize PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS -msimd128)
  target_compile_definitions(tessevar_normalize PRIVATE TESSEVAR_WIDTH_128)
  # The module that holds this width only loads where the engine has SIMD128, so the rest of
  # the library may use it too: the text entry's line scan and copies take 16 bytes at a time
  # (frame/byte_scan.h). The module and the tests under node are built the same way, so that
  # the tests reach those paths.
  target_compile_options(tessevar_normalize PRIVATE -msimd128)
  add_compile_options(-msimd128)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  tessevar_width(128 ${TESSEVAR_FLAGS_128_X86})
  # With mingw-w64 g++ the stack is not aligned for 256- and 512-bit registers, so Windows
  # stays at 128 bits.
  if(NOT WIN32)
    tessevar_width(AVX2 ${TESSEVAR_FLAGS_AVX2})
    tessevar_width(AVX512 ${TESSEVAR_FLAGS_AVX512})
    tessevar_width(AVX512_VBMI2 ${TESSEVAR_FLAGS_AVX512_VBMI2})
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  tessevar_width(128 ${TESSEVAR_FLAGS_128_ARM})
endif()

# Highway's checks in debug builds call a function of its library; the tests hold the passes to
# the plain stages instead.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/highway)
file(CREATE_LINK ${TESSEVAR_HWY_INCLUDE_DIR}/hwy ${PROJECT_BINARY_DIR}/highway/hwy SYMBOLIC)
target_include_directories(tessevar_normalize SYSTEM PRIVATE ${PROJECT_BINARY_DIR}/highway)
target_compile_definitions(tessevar_normalize PRIVATE HWY_IS_DEBUG_BUILD=0)
