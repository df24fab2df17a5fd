package com.talvora.kwm22;
public class World extends KWMObject implements IWorld {
    public World() {}
    public native float getTime();
}
