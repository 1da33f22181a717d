// liblumcore.so is the whole engine archive linked as one shared object; its
// exports are chosen by lumcore.map (tlm_* only). The load and unload hook
// lives with the exported functions in core/engine.
