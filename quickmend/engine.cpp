// The engine library starts here; its files join as they are written.
