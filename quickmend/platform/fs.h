#pragma once
// File-system calls of the core library (placeholder).
