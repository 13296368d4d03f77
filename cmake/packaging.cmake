# packaging and installation
