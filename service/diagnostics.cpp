// implemented as the layer is built
