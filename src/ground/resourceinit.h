#pragma once

// Registers the resources compiled into the core library (icon packs, default
// settings). The core is a static library, so the linker keeps its resources
// only when something calls this. Safe to call more than once.
void initResources();
