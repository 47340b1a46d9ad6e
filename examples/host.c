/* A minimal host of the control library, to copy from.
 *
 *     example_host PRESET_FILE [SECTION]
 *
 * Opens a control handle, sets a few parameters by their generated names, hands a preset file to
 * the library and closes the handle. Exits 0 when every step was taken, 1 when one was not, 2 on
 * a usage mistake. Needs a DSP device: on Linux, start `adspsim --root DIR` and set
 * HALVO_DEVICE_ROOT=DIR (docs/hosting.md).
 *
 * Built against the installed package, either with CMake (find_package(Halvo), target
 * Halvo::OrvasonicIntelHaswell: see CMakeLists.txt beside this file) or with pkg-config:
 *
 *     cc host.c $(pkg-config --cflags --libs halvo) -o example_host
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "OrvasonicIntelHaswell.h"
#include "halvo/parameters.h"

/* LoadParametersFromFile takes UTF-16 texts. The command line holds UTF-8 on Linux (and ASCII
 * paths read the same in any Windows code page); this decodes well-formed UTF-8 and refuses
 * anything else, or a text that does not fit. */
static int utf8_to_utf16(const char* text, HalvoFxChar16* out, size_t capacity) {
  const unsigned char* in = (const unsigned char*)text;
  size_t used = 0;
  while (*in != 0) {
    unsigned long code = *in;
    int extra = 0;
    if (code >= 0x80) {
      if ((code & 0xE0) == 0xC0) {
        code &= 0x1Fu;
        extra = 1;
      } else if ((code & 0xF0) == 0xE0) {
        code &= 0x0Fu;
        extra = 2;
      } else if ((code & 0xF8) == 0xF0) {
        code &= 0x07u;
        extra = 3;
      } else {
        return 0;
      }
    }
    ++in;
    for (; extra > 0; --extra, ++in) {
      if ((*in & 0xC0) != 0x80) return 0;
      code = (code << 6) | (*in & 0x3Fu);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code >= 0x10000) {
      if (used + 2 >= capacity) return 0;
      code -= 0x10000;
      out[used++] = (HalvoFxChar16)(0xD800 + (code >> 10));
      out[used++] = (HalvoFxChar16)(0xDC00 + (code & 0x3FF));
    } else {
      if (used + 1 >= capacity) return 0;
      out[used++] = (HalvoFxChar16)code;
    }
  }
  out[used] = 0;
  return 1;
}

struct change {
  const char* name; /* for the messages only */
  uint32_t id;
  double value;
};

int main(int argc, char** argv) {
  /* A path of 4096 UTF-8 bytes takes at most 4096 UTF-16 units. */
  static HalvoFxChar16 file[4097];
  static HalvoFxChar16 section[256];
  const struct change changes[] = {
      {"RNDR_IVOLUME_GAIN", HALVOFX_RNDR_IVOLUME_GAIN, -6.0},
      {"RNDR_BALANCE", HALVOFX_RNDR_BALANCE, 0.0},
      /* The bands of the first equaliser, by band number: a gentle bass lift. */
      {"RNDR_BAND1_FREQ", HALVOFX_RNDR_BAND(1, HALVOFX_RNDR_BAND_FIELD_FREQ), 80.0},
      {"RNDR_BAND1_GAIN", HALVOFX_RNDR_BAND(1, HALVOFX_RNDR_BAND_FIELD_GAIN), 3.0},
      {"RNDR_BAND2_GAIN", HALVOFX_RNDR_BAND(2, HALVOFX_RNDR_BAND_FIELD_GAIN), 1.5},
  };
  const size_t count = sizeof changes / sizeof changes[0];
  HalvoFxHandle handle;
  int taken = 1;
  size_t i;
  int32_t loaded;

  if (argc < 2 || argc > 3) {
    fputs("usage: example_host PRESET_FILE [SECTION]\n", stderr);
    return 2;
  }
  if (!utf8_to_utf16(argv[1], file, sizeof file / sizeof file[0]) ||
      (argc == 3 && !utf8_to_utf16(argv[2], section, sizeof section / sizeof section[0]))) {
    fputs("example_host: a file or section name that is no UTF-8 or too long\n", stderr);
    return 2;
  }

  /* The texts only label the call's trace line. Null: no DSP device, or no shared state. */
  handle = HalvoFX_Initialize("example host", 0, NULL);
  if (handle == NULL) {
    fputs("example_host: no control handle (is a DSP device there?)\n", stderr);
    return 1;
  }
  for (i = 0; i < count; ++i) {
    /* 1 when the effect module received the coefficient block of the change. */
    if (HalvoFX_SetParameter(handle, changes[i].id, changes[i].value)) {
      printf("%s (%u) = %g\n", changes[i].name, (unsigned)changes[i].id, changes[i].value);
    } else {
      fprintf(stderr, "example_host: %s was not taken\n", changes[i].name);
      taken = 0;
    }
  }

  /* The preset goes through the shell module, which sets its parameters on a handle of its own;
   * the number argument is not interpreted. */
  loaded = LoadParametersFromFile(file, 0, argc == 3 ? section : NULL);
  if (loaded == HALVOFX_S_OK) {
    printf("preset %s applied\n", argv[1]);
  } else {
    fprintf(stderr, "example_host: preset %s not applied\n", argv[1]);
    taken = 0;
  }

  HalvoFX_Uninitialize(handle);
  return taken ? EXIT_SUCCESS : EXIT_FAILURE;
}
