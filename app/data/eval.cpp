int zelk_ph_dummy_eval = 0;
