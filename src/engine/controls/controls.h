#pragma once
// The on-screen controls a scene declares and the joystick widget: their systems turn touches
// and keys into presses, stick values and GUI draws. Above scene/; the device side lives in
// window/.

#include "engine/controls/controls_system.h"
#include "engine/controls/joystick_system.h"
