// Defines a single global integer initialized to zero, nothing more.
int zelk_ph_dummy_disc = 0;
