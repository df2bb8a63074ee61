#pragma once
// Navmeshes and crowds, on Recast and Detour. nav_world is the backend (builds, bakes, queries,
// DetourCrowd agents), nav_system binds NavAgent components and the scene's walkable colliders to
// it. Above physics/, whose colliders it reads.

#include "engine/navigation/nav_system.h"
#include "engine/navigation/nav_world.h"
