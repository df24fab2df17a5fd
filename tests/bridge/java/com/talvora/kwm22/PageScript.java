package com.talvora.kwm22;
/** A page's script: start runs once per embed, on the page's script thread. */
public interface PageScript { void start(KWMPlugin plugin); }
