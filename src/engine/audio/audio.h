#pragma once
// Sound through SDL2: the sound device, clips and the AudioSource components that play them. Above
// scene/; silent headless.

#include "engine/audio/audio_system.h"
