// The Node runner's output is written at once: a pipe (CTest, a script reading STATE_HASH)
// would otherwise lose what console.log still held when the program exits.
Module['print'] = (text) => require('fs').writeSync(1, text + '\n');
Module['printErr'] = (text) => require('fs').writeSync(2, text + '\n');
