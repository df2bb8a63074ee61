#pragma once
// The duelhorde command line: windowed play, headless runs, scenarios, validation.
// Exit status: 0 fine, 1 a scenario expectation failed, 2 bad input (command line, scene,
// settings or scenario file), 3 no display or no GL context where one was needed.

int duelhorde_main(int argc, char** argv);
