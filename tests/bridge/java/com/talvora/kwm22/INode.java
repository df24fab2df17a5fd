package com.talvora.kwm22;
public interface INode {}
