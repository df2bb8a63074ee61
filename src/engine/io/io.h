#pragma once
// Files in and out, and the strict reading of outside text. Owns: bounded reads of input files,
// outputs that are checked before a run, strict JSON and number readers, the settings file, load
// errors that name file, object and field, and what third-party libraries print while they start.
// The lowest subsystem: it includes nothing else of the engine, and knows nothing of scenes,
// objects or devices.

#include "engine/io/fnv.h"
#include "engine/io/input_file.h"
#include "engine/io/json_file.h"
#include "engine/io/load_error.h"
#include "engine/io/output_file.h"
#include "engine/io/outside_text.h"
#include "engine/io/settings.h"
#include "engine/io/stderr_capture.h"
#include "engine/io/strict_values.h"
