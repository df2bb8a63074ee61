#pragma once
// Rigid bodies, colliders and queries, on Bullet. physics_world is the backend: plain definitions
// in, Bullet inside, nothing of scenes. physics_system binds RigidBody and Collider components to
// it and reports contacts into the frame. Above scene/; navigation/ builds on it.

#include "engine/physics/physics_system.h"
#include "engine/physics/physics_world.h"
